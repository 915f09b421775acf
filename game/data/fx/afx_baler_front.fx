Type Sprite
Filename fx_dust.dds
Scale 0.8 0.8 0.8
Scale_Rand 0.4 0.4 0.4
Pos_Rand 1 0.2 0.4
Move true
Vel 0 0.9 0.5
Vel_Rand 0.8 0.4 0.6
Gravity 1.5
Life_Time 1.2
Life_Time_Rand 0.4
Grow 0.5
Random_Rotation_On_Start true
Disappear_Distance 250
dwColor 2
Color 0 215 195 125
Color 1 175 155 100
dwAlpha 2
Alpha 0 160
Alpha 1 0
