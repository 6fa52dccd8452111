# cmenc / cmdec: command line, PPM header, CM container. Included from
# cm/CMakeLists.txt after the model directory.
add_library(cm_frame STATIC varint.cpp ppm_header.cpp image_buffer.cpp)
target_include_directories(cm_frame PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The programs need the image model; without it only the frame library builds.
if(TARGET cm_model)
  foreach(program cmenc cmdec)
    add_executable(${program} ${program}.cpp)
    target_link_libraries(${program} PRIVATE cm_frame cm_model cm_arith lzw)
  endforeach()
endif()
