# Run by CPack on each package's tree before it is packed: what Debian's
# policy asks of a package beyond the installed files. Manual pages are
# compressed; the documentation folder holds the copyright file and a
# changelog naming this version (dated from SOURCE_DATE_EPOCH when it is set,
# so that a rebuild gives the same bytes); PACKAGE.lintian-overrides here
# goes where lintian reads it.
set(debian_dir ${CMAKE_CURRENT_LIST_DIR})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

foreach(component ${CPACK_COMPONENTS_ALL})
  set(tree ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})

  file(GLOB pages ${tree}/usr/share/man/man*/*.[1-9])
  foreach(page ${pages})
    execute_process(COMMAND gzip -9n ${page} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()

  set(doc ${tree}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY_FILE ${debian_dir}/copyright ${doc}/copyright)
  file(WRITE ${doc}/changelog
       "${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
       "  * Version ${CPACK_PACKAGE_VERSION}.\n\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  execute_process(COMMAND gzip -9nf ${doc}/changelog RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${doc}/changelog failed")
  endif()

  if(EXISTS ${debian_dir}/${package}.lintian-overrides)
    file(MAKE_DIRECTORY ${tree}/usr/share/lintian/overrides)
    file(COPY_FILE ${debian_dir}/${package}.lintian-overrides ${tree}/usr/share/lintian/overrides/${package})
  endif()
endforeach()
