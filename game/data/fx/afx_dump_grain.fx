Type Sprite
Filename fx_dust.dds
Scale 0.35 0.35 0.35
Scale_Rand 0.15 0.15 0.15
Pos_Rand 0.2 0.1 0.2
Move true
Vel 0 -1.5 0
Vel_Rand 0.3 0.3 0.3
Gravity 9.8
Life_Time 2
Life_Time_Rand 0.3
Random_Rotation_On_Start true
Disappear_Distance 200
dwColor 2
Color 0 222 190 96
Color 1 200 170 80
dwAlpha 2
Alpha 0 230
Alpha 1 200
