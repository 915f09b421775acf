Type Sprite
Filename fx_dust.dds
Scale 0.4 0.4 0.4
Scale_Rand 0.1 0.1 0.1
Pos_Rand 0.15 0.05 0.15
Move true
Vel 0 0.4 0
Vel_Rand 0.4 0.3 0.4
Gravity 0.5
Life_Time 0.8
Life_Time_Rand 0.2
Random_Rotation_On_Start true
Disappear_Distance 60
dwColor 1
Color 0 160 140 110
dwAlpha 2
Alpha 0 220
Alpha 1 0
