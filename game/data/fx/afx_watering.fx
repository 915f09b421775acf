Type BloodDrop
Filename fx_drop.dds
Scale 0.04 0.07 0.04
Pos_Rand 0.2 0 0.2
Move true
Gravity 9.8
Life_Time 0.5
dwColor 1
Color 0 140 180 215
