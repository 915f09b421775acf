Type Sprite
Filename fx_smoke.dds
Scale 0.12 0.12 0.12
Scale_Rand 0.04 0.04 0.04
Pos_Rand 0.03 0 0.03
Move true
Vel 0 1.5 0
Vel_Rand 0.25 0.2 0.25
Life_Time 0.9
Life_Time_Rand 0.3
Grow 0.6
Spinning_Sprite true
Spinning_Speed 40
Spinning_Speed_Rand 20
Spin_Random true
Random_Rotation_On_Start true
Disappear_Distance 200
dwColor 2
Color 0 120 120 124
Color 1 160 160 160
Color_Time 1 1
dwAlpha 3
Alpha 0 0
Alpha 1 8
Alpha 2 0
Alpha_Time 1 0.1
Alpha_Time 2 1
