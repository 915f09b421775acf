Life_Time -1
Disappear_Distance 600
Every 0.4 smoke_puff 0.25
