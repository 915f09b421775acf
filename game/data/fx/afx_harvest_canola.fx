Type Sprite
Filename fx_dust.dds
Scale 0.6 0.6 0.6
Scale_Rand 0.3 0.3 0.3
Pos_Rand 1.5 0.3 0.5
Move true
Vel 0 1 -2
Vel_Rand 1.2 0.5 1
Gravity 2
Life_Time 1.8
Life_Time_Rand 0.6
Grow 0.6
Random_Rotation_On_Start true
Disappear_Distance 300
dwColor 2
Color 0 120 110 60
Color 1 90 85 50
dwAlpha 2
Alpha 0 150
Alpha 1 0
