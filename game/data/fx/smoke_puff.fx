Type Sprite
Filename fx_smoke.dds
Scale 0.6 0.6 0.6
Scale_Rand 0.2 0.2 0.2
Pos_Rand 0.3 0 0.3
Move true
Vel 0 1.1 0
Vel_Rand 0.4 0.3 0.4
Life_Time 3.5
Life_Time_Rand 1
Grow 0.35
Spinning_Sprite true
Spinning_Speed 25
Spinning_Speed_Rand 20
Spin_Random true
Random_Rotation_On_Start true
Disappear_Distance 600
dwColor 2
Color 0 170 165 160
Color 1 215 215 215
Color_Time 1 1
dwAlpha 3
Alpha 0 0
Alpha 1 150
Alpha 2 0
Alpha_Time 1 0.2
Alpha_Time 2 1
