Type Sprite
Filename fx_drop.dds
Scale 0.06 0.06 0.06
Scale_Rand 0.04 0.04 0.04
Pos_Rand 0.05 0 0.05
Move true
Vel 0 0.8 0
Vel_Rand 0.4 0.3 0.4
Gravity 6
Life_Time 0.25
Life_Time_Rand 0.1
Grow 0.6
Disappear_Distance 40
dwAlpha 2
Alpha 0 200
Alpha 1 0
