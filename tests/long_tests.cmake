# ctest starts the tests of the highest cost first. Without the timings of an earlier run in the
# build folder (a fresh clone has none) every test costs the same and they start in the order of
# their numbers, so a long test numbered late ends the run nearly alone. These are such tests, each
# costing about its seconds in the slower of the two builds; a name a build does not have is passed
# over. The long geometry tests keep their places in the middle of the run: started together with
# them, under the sanitizers, the eight simultaneous starts of the wall clock took longer than their
# test waits for a window.
set(long_tests
  DraTest.RealShapefilesComeBackFromADrawingFile 64
  ShpTest.CountriesGiveEveryPolygonOfTheirGeoJson 58
  SaverTwoPrograms.StartsAtOneInstantGiveOneWindow 52
  Depth2.AGridTooLargeForOneWriteIsNotSaved 15
  SaverTwoPrograms.EndsOnCloseOrCommand199FromAnotherProgram 11)
list(LENGTH long_tests count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET long_tests ${i} name)
  list(GET long_tests ${j} seconds)
  set_tests_properties(${name} PROPERTIES COST ${seconds})
endforeach()
