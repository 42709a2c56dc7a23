# Builds one probe target and checks the outcome: "allowed" must compile, "forbidden" must fail
# because the header of the unlinked module is not found (not for any other reason).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "allowed")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the allowed include does not compile:\n${output}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "an include of an unlinked module compiled")
  endif()
  if(NOT output MATCHES "loads/loads.h: No such file")
    message(FATAL_ERROR "the forbidden include failed for another reason:\n${output}")
  endif()
endif()
