Type Sprite
Filename fx_leaf.dds
Scale 0.25 0.25 0.25
Pos_Rand 0.8 0.6 0.8
Move true
Vel 0 1.5 0
Vel_Rand 1.5 1 1.5
Gravity 4
Life_Time 1.4
Life_Time_Rand 0.6
Spinning_Sprite true
Spinning_Speed 200
Spinning_Speed_Rand 200
Spin_Random true
Transparent_As_Treshold true
Disappear_Distance 120
dwColor 1
Color 0 255 255 255
dwAlpha 1
Alpha 0 255
dwAlphaT 1
AlphaT 0 128
After 0.1 dust 0.2
