# Settings of the platform services that belong to the build rather than to a
# run (docs/services.md). The ad unit identifiers default to the house-ad
# units that services/AdSdkHouse serves; a build for a real ad service passes
# its identifiers:
#   cmake -B build -DSNAKES_INTERSTITIAL_AD_ID=<id> -DSNAKES_VIDEO_AD_ID=<id>
set(SNAKES_INTERSTITIAL_AD_ID "house-interstitial-1" CACHE STRING
    "Interstitial ad unit id (default: a house-ad unit)")
set(SNAKES_VIDEO_AD_ID "house-rewarded-1" CACHE STRING
    "Rewarded-video ad unit id (default: a house-ad unit)")
# Only the settings store reads them, so changing one rebuilds one file.
set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/Settings.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
  "SNAKES_INTERSTITIAL_AD_ID=\"${SNAKES_INTERSTITIAL_AD_ID}\""
  "SNAKES_VIDEO_AD_ID=\"${SNAKES_VIDEO_AD_ID}\"")
# The desktop posts analytics batches over its own sockets (services/native/).
if(NOT SNAKES_PORTABLE_ONLY)
  set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/AnalyticsTransport.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    SNAKES_NATIVE_HTTP=1)
endif()
