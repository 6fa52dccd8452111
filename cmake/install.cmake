# Installation: the three user programs and their manual pages (section 1).
# Developer tools, benchmarks and tests are not installed.
foreach(prog cmenc cmdec fsecodec)
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${prog}.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
