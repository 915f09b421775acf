Type Sprite
Filename fx_smoke.dds
Scale 0.3 0.3 0.3
Scale_Rand 0.1 0.1 0.1
Pos_Rand 0.15 0 0.15
Move true
Vel 0 0.8 0
Vel_Rand 0.15 0.2 0.15
Life_Time 2
Life_Time_Rand 0.6
Grow 0.3
Spinning_Sprite true
Spinning_Speed 30
Spinning_Speed_Rand 20
Spin_Random true
Random_Rotation_On_Start true
Disappear_Distance 150
dwColor 2
Color 0 120 115 110
Color 1 190 190 190
Color_Time 1 1
dwAlpha 3
Alpha 0 0
Alpha 1 120
Alpha 2 0
Alpha_Time 1 0.2
Alpha_Time 2 1
