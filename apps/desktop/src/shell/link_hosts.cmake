# Writes link_hosts.h from the link hosts of the deployment configuration.
# cmake -DDEPLOYMENT=<deployment.json> -DTEMPLATE=<link_hosts.h.in> -DOUTPUT=<link_hosts.h> -P link_hosts.cmake
file(READ ${DEPLOYMENT} deployment_json)
foreach(role product accountDeletion)
  string(JSON host GET "${deployment_json}" linkHosts ${role})
  if(NOT host MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
    message(FATAL_ERROR "${DEPLOYMENT}: linkHosts.${role} is not a lower-case host name: ${host}")
  endif()
  set(link_host_${role} ${host})
endforeach()
set(CORVANTA_PRODUCT_LINK_HOST ${link_host_product})
set(CORVANTA_ACCOUNT_DELETION_LINK_HOST ${link_host_accountDeletion})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
