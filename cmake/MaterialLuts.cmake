# The material look-up tables under data/texture/, generated at build time into the
# program's folder by the scripts in scripts/gen_luts/ (one per table family). Each family
# is a custom command whose outputs depend only on its scripts, so a rebuild reuses the
# tables until a generator changes. Nothing generated is written to the sources (-B: no
# bytecode caches beside the scripts either).
set(LANTRIX_PYTHON /usr/bin/python3 CACHE FILEPATH "Python interpreter for build-time generators")
set(lut_src ${PROJECT_SOURCE_DIR}/scripts/gen_luts)
set(lut_tests ${PROJECT_SOURCE_DIR}/tests/luts)
set(lut_tex ${LANTRIX_APP_DIR}/data/texture)
set(lut_all_outputs)
# The core alone (LANTRIX_ONLY_CORE, CI's sanitizer lane) reads none of the tables, and
# the full build generates and checks them: generating them there too only delays the
# core's tests, which wait for the program's data.
if(LANTRIX_ONLY_CORE)
  return()
endif()

# lantrix_lut_family(<name> SCRIPT <gen_x.py> OUTPUTS <paths below data/texture> [DEPENDS <extra scripts>])
function(lantrix_lut_family name)
  cmake_parse_arguments(ARG "" "SCRIPT" "OUTPUTS;DEPENDS" ${ARGN})
  set(outs)
  foreach(o ${ARG_OUTPUTS})
    list(APPEND outs ${lut_tex}/${o})
  endforeach()
  set(deps ${lut_src}/${ARG_SCRIPT} ${lut_src}/lutfile.py)
  foreach(d ${ARG_DEPENDS})
    list(APPEND deps ${lut_src}/${d})
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND ${LANTRIX_PYTHON} -B ${lut_src}/${ARG_SCRIPT} ${LANTRIX_APP_DIR}/data
    DEPENDS ${deps}
    COMMENT "Generating the ${name} look-up tables into data/texture")
  set(lut_all_outputs ${lut_all_outputs} ${outs} PARENT_SCOPE)
  if(LANTRIX_TESTS AND EXISTS ${lut_tests}/test_${name}.py)
    add_test(NAME lut_${name}_test
      COMMAND ${LANTRIX_PYTHON} -B ${lut_tests}/test_${name}.py ${LANTRIX_APP_DIR}/data)
  endif()
endfunction()

lantrix_lut_family(bsdf SCRIPT gen_bsdf.py OUTPUTS bsdf/ggxfresnel.dds bsdf/beckmannfresnel.dds)
lantrix_lut_family(flat SCRIPT gen_flat.py OUTPUTS flatnormal.dds flattangent.dds flatdirection.dds)
lantrix_lut_family(spectra SCRIPT gen_spectra.py OUTPUTS spectruminterference.tga planckian_locus_mireds.tga)
lantrix_lut_family(glints SCRIPT gen_glints.py OUTPUTS glints/glintsPDF16f.bin glints/glintsCDF8.bin)
lantrix_lut_family(hair SCRIPT gen_hair.py OUTPUTS bcsdf/NpLUT.dds DEPENDS gen_bsdf.py)
lantrix_lut_family(sheen SCRIPT gen_sheen.py OUTPUTS sheenalbedo.dds DEPENDS sheen.py)
# The slowest family: about 18 s of fitting on one core.
lantrix_lut_family(ltc SCRIPT gen_ltc.py DEPENDS sheen.py
  OUTPUTS ltc/IsotropicGGXMatrix.dds ltc/IsotropicGGXMagnitudeFresnel.dds
          ltc/MicrofiberMatrix.dds ltc/MicrofiberMagnitudeFresnel.dds
          ltc/AnisotropicLUT1.dds ltc/AnisotropicLUT2.dds ltc/AnisotropicLUT3.dds
          ltc/AnisotropicMagnitudeFresnel.bin)

add_custom_target(lantrix_luts ALL DEPENDS ${lut_all_outputs})
add_dependencies(lantrix_data lantrix_luts)

# The C++ check that every table loads into its device texture.
if(NOT LANTRIX_ONLY_CORE)
  add_subdirectory(lut)
endif()
