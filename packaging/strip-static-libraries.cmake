# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it has installed into
# its staging folder, before it packs them. CPACK_STRIP_FILES strips the
# programs, but CMake leaves static libraries as they were built. They are
# stripped here as Debian strips them: the debugging information and the
# .comment and .note sections go, the symbol table that linking needs stays,
# and the archive carries no time stamps or owners, so that the same build
# gives the same package.
if(NOT CPACK_VELMORA_STRIP)
  message(FATAL_ERROR "strip-static-libraries.cmake: CPACK_VELMORA_STRIP names no strip program")
endif()
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "strip-static-libraries.cmake: there is no staging folder "
                      "'${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()

file(GLOB_RECURSE archives LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.a")
foreach(archive IN LISTS archives)
  if(IS_SYMLINK "${archive}")
    continue()
  endif()
  execute_process(
    COMMAND "${CPACK_VELMORA_STRIP}" --strip-debug --remove-section=.comment
            --remove-section=.note --enable-deterministic-archives "${archive}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Stripping ${archive} failed (${status}): ${errors}")
  endif()
endforeach()
