Type Sprite
Filename fx_dust.dds
Scale 0.8 0.8 0.8
Scale_Rand 0.4 0.4 0.4
Pos_Rand 1.5 0.3 0.5
Move true
Vel 0 1.2 -2
Vel_Rand 1.2 0.6 1
Gravity 2.5
Life_Time 1.6
Life_Time_Rand 0.6
Grow 0.5
Random_Rotation_On_Start true
Disappear_Distance 300
dwColor 2
Color 0 200 175 110
Color 1 170 150 100
dwAlpha 2
Alpha 0 170
Alpha 1 0
