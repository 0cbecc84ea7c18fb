# Makes a test CA, a server certificate it signs for the fake project host and 127.0.0.1, and an
# unrelated CA. Run with -DOPENSSL=<openssl> -DDIR=<output directory>.
if(NOT OPENSSL)
  set(OPENSSL openssl)
endif()
file(WRITE ${DIR}/leaf.ext
  "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
  "subjectAltName=DNS:testproject.supabase.co,IP:127.0.0.1\n")
foreach(ca ca foreign_ca)
  execute_process(COMMAND ${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
      -keyout ${DIR}/${ca}.key -out ${DIR}/${ca}.pem -days 3650 -subj "/CN=Corvanta ${ca}"
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "openssl could not make ${ca}")
  endif()
endforeach()
execute_process(COMMAND ${OPENSSL} req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
    -keyout ${DIR}/leaf.key -out ${DIR}/leaf.csr -subj "/CN=testproject.supabase.co"
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "openssl could not make the server key")
endif()
execute_process(COMMAND ${OPENSSL} x509 -req -in ${DIR}/leaf.csr -CA ${DIR}/ca.pem -CAkey ${DIR}/ca.key
    -set_serial 2 -days 3650 -extfile ${DIR}/leaf.ext -out ${DIR}/leaf.pem
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "openssl could not sign the server certificate")
endif()
