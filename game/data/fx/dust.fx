Type Sprite
Filename fx_dust.dds
Scale 1 1 1
Scale_Rand 0.5 0.5 0.5
Pos_Rand 0.6 0.1 0.6
Move true
Vel 0 0.6 0
Vel_Rand 0.8 0.4 0.8
Gravity 0.3
Life_Time 2
Life_Time_Rand 0.8
Grow 0.6
Random_Rotation_On_Start true
Disappear_Distance 250
dwColor 1
Color 0 150 125 90
dwAlpha 2
Alpha 0 120
Alpha 1 0
