Type BloodDrop
Filename fx_drop.dds
Scale 0.03 0.05 0.03
Pos_Rand 0.4 0 0.4
Move true
Gravity 9.8
Life_Time 0.8
dwColor 1
Color 0 150 190 230
