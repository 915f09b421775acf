Type Sprite
Filename fx_dust.dds
Scale 1 1 1
Scale_Rand 0.5 0.5 0.5
Pos_Rand 1.2 0.4 0.6
Move true
Vel 0 1.6 -1.5
Vel_Rand 1 0.6 1
Gravity 3
Life_Time 1.4
Life_Time_Rand 0.5
Grow 0.4
Random_Rotation_On_Start true
Disappear_Distance 300
dwColor 2
Color 0 210 190 120
Color 1 160 140 90
dwAlpha 2
Alpha 0 180
Alpha 1 0
