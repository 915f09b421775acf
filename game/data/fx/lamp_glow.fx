Type Sprite
Filename fx_glow.dds
Scale 1.4 1.4 1.4
Life_Time -1
Light_Sprite true
Additive true
Disappear_Distance 150
dwColor 1
Color 0 255 225 170
dwAlpha 1
Alpha 0 255
