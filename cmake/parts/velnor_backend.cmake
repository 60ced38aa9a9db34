# The account part's fixed values: the client token, the remote configuration's
# key and labels, and its two built-in locations. Each is a cache setting, so a
# build can give its own (-DVELNOR_CLIENT_TOKEN=...); the values are checked
# here and compiled into one generated source of the app.
if(NOT VELNOR_BUILD_APP)
  return()
endif()

set(VELNOR_CLIENT_TOKEN "rI3RbrBgoi3UlqVOKAtvpygVVfQoxCfiqy2mx0mX" CACHE STRING
    "Client token sent as X-Velnor-Client (40 letters and digits)")
set(VELNOR_CONFIG_KEY "ze2gS7K/UYjxJt8c8UZMde73npt4dOdYqxCROMookTE=" CACHE STRING
    "Remote configuration key (32 bytes as 44 characters of standard Base64)")
set(VELNOR_CONFIG_ENCRYPTION_LABEL "velnor-config-enc" CACHE STRING
    "Label of the remote configuration's keystream key (17 characters)")
set(VELNOR_CONFIG_AUTHENTICATION_LABEL "velnor-config-mac" CACHE STRING
    "Label of the remote configuration's tag key (17 characters)")
set(VELNOR_CONFIG_LOCATION_1 "https://velnor-config.oss-cn-hongkong.aliyuncs.com/config.json" CACHE STRING
    "First built-in location of the remote configuration")
set(VELNOR_CONFIG_LOCATION_2 "https://velnor-config.s3.ap-southeast-1.amazonaws.com/config.json" CACHE STRING
    "Second built-in location of the remote configuration")

function(_velnor_check_setting name pattern what)
  if(NOT "${${name}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name} must be ${what}")
  endif()
endfunction()
_velnor_check_setting(VELNOR_CLIENT_TOKEN "^[A-Za-z0-9]+$" "40 ASCII letters and digits")
string(LENGTH "${VELNOR_CLIENT_TOKEN}" _velnor_token_length)
if(NOT _velnor_token_length EQUAL 40)
  message(FATAL_ERROR "VELNOR_CLIENT_TOKEN must be 40 ASCII letters and digits")
endif()
_velnor_check_setting(VELNOR_CONFIG_KEY "^[A-Za-z0-9+/]+=$" "32 bytes as 44 characters of standard Base64")
string(LENGTH "${VELNOR_CONFIG_KEY}" _velnor_key_length)
if(NOT _velnor_key_length EQUAL 44)
  message(FATAL_ERROR "VELNOR_CONFIG_KEY must be 32 bytes as 44 characters of standard Base64")
endif()
foreach(_label VELNOR_CONFIG_ENCRYPTION_LABEL VELNOR_CONFIG_AUTHENTICATION_LABEL)
  _velnor_check_setting(${_label} "^[A-Za-z0-9._:-]+$" "17 ASCII characters (letters, digits, . _ : -)")
  string(LENGTH "${${_label}}" _velnor_label_length)
  if(NOT _velnor_label_length EQUAL 17)
    message(FATAL_ERROR "${_label} must be 17 ASCII characters")
  endif()
endforeach()
foreach(_location VELNOR_CONFIG_LOCATION_1 VELNOR_CONFIG_LOCATION_2)
  _velnor_check_setting(${_location} "^https://[^\"\\\\ ]+$" "an https address without quotes, backslashes or blanks")
endforeach()

set(_velnor_settings_source ${CMAKE_BINARY_DIR}/generated/velnor/velnor_build_settings.cpp)
configure_file(${CMAKE_SOURCE_DIR}/app/velnor/config/velnor_build_settings.cpp.in ${_velnor_settings_source} @ONLY)
target_sources(velnor_logic PRIVATE ${_velnor_settings_source})
