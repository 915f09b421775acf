Type Sprite
Filename fx_dust.dds
Scale 0.4 0.4 0.4
Scale_Rand 0.2 0.2 0.2
Pos_Rand 0.4 0.1 0.4
Move true
Vel 0 0.8 0
Vel_Rand 1.2 0.4 1.2
Gravity 2.5
Life_Time 0.8
Life_Time_Rand 0.3
Grow 0.3
Random_Rotation_On_Start true
Disappear_Distance 150
dwColor 2
Color 0 110 150 70
Color 1 90 120 60
dwAlpha 2
Alpha 0 200
Alpha 1 0
