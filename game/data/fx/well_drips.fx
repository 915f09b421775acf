Type Spark
Life_Time -1
Pos 0 1.1 0
Disappear_Distance 60
Every 0.9 water_drop 0.6
