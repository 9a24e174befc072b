# make-firmware-image (tools/firmware_image) runs at build time, so it is
# built for the build machine: in a native build as a target of this
# project, in a cross build as a project of its own with the build
# machine's compiler. Sets VELTRA_FIRMWARE_TOOL (the program) and
# VELTRA_FIRMWARE_TOOL_TARGET (what a step that runs it depends on).
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(toolBuild ${CMAKE_BINARY_DIR}/firmware-image-tool)
  ExternalProject_Add(firmware_image_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/firmware_image
    BINARY_DIR ${toolBuild}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${toolBuild}/make-firmware-image)
  set(VELTRA_FIRMWARE_TOOL ${toolBuild}/make-firmware-image)
  set(VELTRA_FIRMWARE_TOOL_TARGET firmware_image_tool)
else()
  add_subdirectory(tools/firmware_image)
  set(VELTRA_FIRMWARE_TOOL $<TARGET_FILE:make-firmware-image>)
  set(VELTRA_FIRMWARE_TOOL_TARGET make-firmware-image)
endif()
