# linecipher_headers(TARGET SCOPE FOLDER [HEADER...])
#
# Lets TARGET (and, with PUBLIC or INTERFACE, whoever links it) include "FOLDER/..." of this
# project: the whole folder, or only the named headers. A target sees the folders of what it
# links and nothing else, so an include across the layers (the cipher core including the
# platform, the commands including the window) fails to compile. Each target's headers stand,
# as links to the sources, in an include folder of its own in the build tree. A named header
# that does not exist stops the configuration.
function(linecipher_headers target scope folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(headers ${ARGN})
  if(headers)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${header})
        message(FATAL_ERROR "linecipher_headers(${target}): no header ${folder}/${header}")
      endif()
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header}
           SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
