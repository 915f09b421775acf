/*
 * Turns place names into the integer ids that tell action places apart, each id being the hash of
 * one name. The HUD compares them with an action definition's id to choose a box's live figures,
 * and the storage code compares them with an object's nActionPlace to find fill and take points.
 * The spelling inside the quotes alone decides the id, so renaming a constant is harmless but
 * changing its string is not. Initialisers of globals in other source files must not rely on these
 * values, as the order of dynamic initialisation across files is not fixed; taking an address is
 * fine.
 */
#include "player/action_places.h"

#include "engine/core/strings.h"

namespace {

// A name must not hash to 0, because the HUD and the storage scan skip objects whose nActionPlace
// is 0.
int32_t PlaceId(const char* name) { return static_cast<int32_t>(HashName(name)); }

}  // namespace

const int32_t g_AFarmersYard = PlaceId("FARMERS_YARD");
const int32_t g_AFarmersFishing = PlaceId("FARMERS_FISHING");
const int32_t g_AFarmersGarden = PlaceId("FARMERS_GARDEN");
const int32_t g_AFarmersHenhouse = PlaceId("FARMERS_HENHOUSE");
const int32_t g_AFarmersSawing = PlaceId("FARMERS_SAWING");
const int32_t g_AFarmersHomeDoor = PlaceId("FARMERS_HOME_DOOR");
const int32_t g_APlaceToRelax = PlaceId("PLACE_TO_RELAX");
const int32_t g_AChurch = PlaceId("CHURCH");
const int32_t g_APlayerBed = PlaceId("PLAYER_BED");
const int32_t g_AHomeFoodStorage = PlaceId("HOME_FOOD_STORAGE");
const int32_t g_ASitBench = PlaceId("SIT_BENCH");
const int32_t g_AHomeSiloChute = PlaceId("HOME_SILO_CHUTE");
const int32_t g_AHomeSiloDisposal = PlaceId("HOME_SILO_DISPOSAL");
const int32_t g_AHomeGrainStorage = PlaceId("HOME_GRAIN_STORAGE");
const int32_t g_AHomeGrainDisposal = PlaceId("HOME_GRAIN_DISPOSAL");
const int32_t g_AHomeSeedlingStorage = PlaceId("HOME_SEEDLING_STORAGE");
const int32_t g_AHomeAgroMagazine = PlaceId("HOME_AGRO_MAGAZINE");
const int32_t g_AAgroStore = PlaceId("AGRO_STORE");
const int32_t g_AGasStation = PlaceId("GAS_STATION");
const int32_t g_AHomeFuelTank = PlaceId("HOME_FUEL_TANK");
const int32_t g_AHomeSlurryTank = PlaceId("HOME_SLURRY_TANK");
const int32_t g_AHomeHenhouse = PlaceId("HOME_HENHOUSE");
const int32_t g_AHomeBarn = PlaceId("HOME_BARN");
const int32_t g_ABuildingStore = PlaceId("BUILDING_STORE");
const int32_t g_ABuildingMaterialStorage = PlaceId("BUILDING_MATERIAL_STORAGE");
const int32_t g_AGrainMarket = PlaceId("GRAIN_MARKET");
const int32_t g_AOldMill = PlaceId("OLD_MILL");
const int32_t g_AAgroSaleMarket = PlaceId("AGRO_SALE_MARKET");
const int32_t g_ABaleMarket = PlaceId("BALE_MARKET");
// Used twice: the storage table takes a fill point from it, and the HUD lists the mill's prices
// under it.
const int32_t g_AOldMillChute = PlaceId("OLD_MILL_CHUTE");
const int32_t g_AVehicleStore = PlaceId("VEHICLE_STORE");
const int32_t g_ANeighboursField = PlaceId("NEIGHBOURS_FIELD");
const int32_t g_ASpecialMilkCow = PlaceId("SPECIAL_MILK_COW");
const int32_t g_ASpecialPickupMotorsense = PlaceId("SPECIAL_PICKUP_MOTORSENSE");
const int32_t g_ASpecialPickupFishingrod = PlaceId("SPECIAL_PICKUP_FISHINGROD");
const int32_t g_AWeddingCeremony = PlaceId("WEDDING_CEREMONY");
const int32_t g_AFireplace = PlaceId("FIREPLACE");
const int32_t g_AWildMushrooms = PlaceId("WILD_MUSHROOMS");
const int32_t g_ABusStop = PlaceId("BUS_STOP");
const int32_t g_APlayersYard = PlaceId("PLAYERS_YARD");
const int32_t g_APlayersGarden = PlaceId("PLAYERS_GARDEN");
const int32_t g_APlayersHenhouse = PlaceId("PLAYERS_HENHOUSE");
const int32_t g_ATreasureChest = PlaceId("TREASURE_CHEST");
const int32_t g_AWildMushroom = PlaceId("WILD_MUSHROOM");
const int32_t g_AWildStrawberry = PlaceId("WILD_STRAWBERRY");
const int32_t g_APlayerCook = PlaceId("PLAYER_COOK");
const int32_t g_AMapDistrict = PlaceId("MAP_DISTRICT");
