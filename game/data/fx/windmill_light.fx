Type Sprite
Filename fx_glow.dds
Scale 0.8 0.8 0.8
Life_Time 0.4
Light_Sprite true
Additive true
Disappear_Distance 2000
dwColor 1
Color 0 255 40 30
dwAlpha 3
Alpha 0 0
Alpha 1 255
Alpha 2 0
Alpha_Time 1 0.3
Alpha_Time 2 1
