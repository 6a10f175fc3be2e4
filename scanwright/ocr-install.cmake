# The OCR program and its language data: the install step links
# bin/vemoocr to Debian's tesseract and data/vemotessdata to its tessdata
# folder, unless something is already there (component "ocr").

find_program(VEMO_TESSERACT_PROGRAM tesseract)
if(NOT VEMO_TESSDATA_DIR)
  file(GLOB _vemo_tessdata_candidates LIST_DIRECTORIES true
       /usr/share/tesseract-ocr/*/tessdata /usr/share/tessdata)
  set(_vemo_tessdata "")
  foreach(dir ${_vemo_tessdata_candidates})
    if(EXISTS "${dir}/osd.traineddata" AND NOT _vemo_tessdata)
      set(_vemo_tessdata "${dir}")
    endif()
  endforeach()
  set(VEMO_TESSDATA_DIR "${_vemo_tessdata}" CACHE PATH "Language data folder of the OCR program")
endif()
if(NOT VEMO_TESSERACT_PROGRAM OR NOT VEMO_TESSDATA_DIR)
  message(WARNING "tesseract or its language data not found; the OCR program is not installed")
  return()
endif()

install(CODE "set(VEMO_TESSERACT_PROGRAM \"${VEMO_TESSERACT_PROGRAM}\")
set(VEMO_TESSDATA_DIR \"${VEMO_TESSDATA_DIR}\")" COMPONENT ocr)
install(CODE [[
  function(vemo_link_once name target)
    set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${name}")
    if(EXISTS "${link}" OR IS_SYMLINK "${link}")
      message(STATUS "Kept: ${link}")
      return()
    endif()
    get_filename_component(folder "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
    message(STATUS "Linked: ${link} -> ${target}")
  endfunction()
  vemo_link_once(bin/vemoocr "${VEMO_TESSERACT_PROGRAM}")
  vemo_link_once(data/vemotessdata "${VEMO_TESSDATA_DIR}")
]] COMPONENT ocr)
