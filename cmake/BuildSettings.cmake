# Addresses and keys of the service are build settings; a runtime override file
# named by TAVRINNET_ENDPOINTS may replace any of them (see docs/endpoints.md).
set(TVL_ACCOUNT_HOST "account.tavrin.example" CACHE STRING "account API host")
set(TVL_NETWORK_HOST "network.tavrin.example" CACHE STRING "network API host")
set(TVL_BILLING_HOST "billing.tavrin.example" CACHE STRING "billing API host")
set(TVL_ANALYTICS_HOST "analytics.tavrin.example" CACHE STRING "analytics host")
set(TVL_CONFIG_HOST "config.tavrin.example" CACHE STRING "node-configuration directory host")
set(TVL_PROBE_URL "http://www.example.com/" CACHE STRING "captive-portal probe address")
set(TVL_SERVICE_PUBLIC_KEY "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC6MJ2yuVRPASYrTHm6bRTALVVOP7n2pQT7tp9iSFe23HCSmhIjZb6RywD82rJxMfjbVC5YMWcRAhk1E5Lcq0N/VIiiNlkGTniGA7vqcE/QplnLkSdO4fbM+vQ+jZzkQ3yTbEOOJFiNd5YLgk9h9GIhDU7GU0V+O9GIkGhY1g8hqwIDAQAB" CACHE STRING "service RSA public key, Base64 DER SubjectPublicKeyInfo")
set(TVL_PASSWORD_KEY_TEXT "Vq3NbT8xLhR2wJd6GpZs0A==" CACHE STRING "Base64 key text of the saved-password cipher")
set(TVL_PORTAL_URL "http://www.tavrin.example/portal" CACHE STRING "portal page")
set(TVL_VIDEO_HOST "video.tavrin.example" CACHE STRING "video host")
set(TVL_SPEED_TEST_URL "http://www.tavrin.example/speedtest" CACHE STRING "speed test page")
set(TVL_HELP_URL "http://www.tavrin.example/help" CACHE STRING "help page")
set(TVL_HOME_URL "http://www.tavrin.example/" CACHE STRING "home page")
set(TVL_UPDATE_SERVICE_URL "http://update.tavrin.example" CACHE STRING "update service address")
set(TVL_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs the update file lists (empty: lists are not signed)")
set(TVL_REPORT_SERVER_HOST "report.tavrin.example" CACHE STRING "installer report server")
set(TVL_WLAN_BACKEND "nm" CACHE STRING "wireless back end: nm or sim:PATH")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)

add_library(tvl_build_settings INTERFACE)
target_include_directories(tvl_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
