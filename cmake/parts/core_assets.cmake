# What the app ships for the core besides the program itself.
#
# The four geo databases ("GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat",
# "ASN.mmdb") are written at build time by tools/core_assets/make_geodata.py
# (small starter files in the formats the core reads) into the logic library's
# resources (":/assets/data/<name>"), from where the core controller copies
# them into a home folder that lacks them.
#
# The core's certificate bundle goes beside the program under
# "data/app/core/Clash.Meta/component/ca/ca-certificates.crt", as the app's
# other assets do; the HTTP clients add it to their trusted roots. It is the
# system's bundle of the build machine (Debian's ca-certificates).
if(NOT VELNOR_BUILD_APP)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_geo_script ${CMAKE_SOURCE_DIR}/tools/core_assets/make_geodata.py)
set(_geo_dir ${CMAKE_BINARY_DIR}/core_assets/data)
set(_geo_files)
foreach(_name GEOIP.metadb GEOIP.dat GEOSITE.dat ASN.mmdb)
  list(APPEND _geo_files ${_geo_dir}/${_name})
endforeach()
add_custom_command(OUTPUT ${_geo_files}
  COMMAND Python3::Interpreter ${_geo_script} ${_geo_dir}
  DEPENDS ${_geo_script}
  COMMENT "Writing the core's starter geo databases"
  VERBATIM)
add_custom_target(velnor_geo_data DEPENDS ${_geo_files})
add_dependencies(velnor_logic velnor_geo_data)
qt_add_resources(velnor_logic "velnor_geo_data"
  PREFIX "/assets/data"
  BASE "${_geo_dir}"
  FILES ${_geo_files})

set(VELNOR_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
  "Certificate bundle shipped as the core's (PEM)")
if(NOT EXISTS ${VELNOR_CA_BUNDLE})
  message(FATAL_ERROR "${VELNOR_CA_BUNDLE} is missing: run scripts/setup.sh (ca-certificates)")
endif()
set(_ca_target ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/app/core/Clash.Meta/component/ca/ca-certificates.crt)
add_custom_command(OUTPUT ${_ca_target}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELNOR_CA_BUNDLE} ${_ca_target}
  DEPENDS ${VELNOR_CA_BUNDLE}
  COMMENT "Staging the core's certificate bundle"
  VERBATIM)
add_custom_target(velnor_ca_bundle ALL DEPENDS ${_ca_target})
# Every program of the app reads it from there.
add_dependencies(velnor_logic velnor_ca_bundle)
