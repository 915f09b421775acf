Type BloodDrop
Filename fx_drop.dds
Scale 0.05 0.08 0.05
Pos_Rand 0.5 0 0.5
Move true
Gravity 9.8
Life_Time 0.6
dwColor 1
Color 0 140 180 215
