# orb_publish_headers(<target> [PUBLIC|PRIVATE] <folder>...)
#
# Headers are included by their place in the tree ("streams/RecordSource.h"),
# yet the tree's root is no include folder: a target reaches the headers of
# the folders it publishes (PUBLIC, the default: for itself and every target
# linking it) or is given (PRIVATE), and through its links those of the
# libraries below it, and nothing else. So an include that points upward, or
# past a library the target does not link, fails to build.
#
# Each target gets a folder of its own in the build tree holding a link to
# each of its source folders, under the same relative path; that folder is
# the include folder.
function(orb_publish_headers target)
  set(scope PUBLIC)
  set(folders ${ARGN})
  list(GET folders 0 first)
  if(first STREQUAL "PUBLIC" OR first STREQUAL "PRIVATE")
    set(scope ${first})
    list(REMOVE_AT folders 0)
  endif()
  set(root ${CMAKE_BINARY_DIR}/published/${target})
  foreach(folder IN LISTS folders)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
