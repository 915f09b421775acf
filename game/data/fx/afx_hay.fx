Type Sprite
Filename fx_dust.dds
Scale 0.9 0.9 0.9
Scale_Rand 0.4 0.4 0.4
Pos_Rand 0.8 0.3 0.8
Move true
Vel 0 -0.6 -1
Vel_Rand 0.8 0.4 0.8
Gravity 1.2
Life_Time 1.5
Life_Time_Rand 0.5
Grow 0.5
Random_Rotation_On_Start true
Disappear_Distance 250
dwColor 2
Color 0 215 195 120
Color 1 180 160 100
dwAlpha 2
Alpha 0 170
Alpha 1 0
