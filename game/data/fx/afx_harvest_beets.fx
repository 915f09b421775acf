Type Sprite
Filename fx_dust.dds
Scale 1.2 1.2 1.2
Scale_Rand 0.5 0.5 0.5
Pos_Rand 1.2 0.2 0.8
Move true
Vel 0 0.8 -1
Vel_Rand 0.8 0.4 0.8
Gravity 1.5
Life_Time 2
Life_Time_Rand 0.6
Grow 0.8
Random_Rotation_On_Start true
Disappear_Distance 250
dwColor 2
Color 0 120 95 70
Color 1 95 75 55
dwAlpha 2
Alpha 0 160
Alpha 1 0
