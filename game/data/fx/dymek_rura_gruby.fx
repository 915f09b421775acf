Type Sprite
Filename fx_smoke.dds
Scale 0.25 0.25 0.25
Scale_Rand 0.08 0.08 0.08
Pos_Rand 0.05 0 0.05
Move true
Vel 0 1.8 0
Vel_Rand 0.3 0.3 0.3
Life_Time 1.4
Life_Time_Rand 0.4
Grow 0.9
Spinning_Sprite true
Spinning_Speed 30
Spinning_Speed_Rand 20
Spin_Random true
Random_Rotation_On_Start true
Disappear_Distance 300
dwColor 2
Color 0 80 80 84
Color 1 150 150 150
Color_Time 1 1
dwAlpha 3
Alpha 0 0
Alpha 1 14
Alpha 2 0
Alpha_Time 1 0.1
Alpha_Time 2 1
