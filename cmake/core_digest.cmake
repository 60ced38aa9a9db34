# cmake -DCORE=<file> -DTEMPLATE=<core_digest.cpp.in> -DOUTPUT=<file> -P core_digest.cmake
# Writes the digest source of a helper build from the SHA-256 of CORE.
file(SHA256 ${CORE} VELNOR_CORE_SHA256)
configure_file(${TEMPLATE} ${OUTPUT}.tmp @ONLY)
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
