# ctest starts the tests of the highest cost first. Without the timings of an earlier run in the
# build folder (a fresh clone has none) every test costs the same and they start in the order of
# their numbers, so a long test numbered late ends the run nearly alone. Each test here costs about
# its seconds in the slower of the two builds; a name a build does not have is passed over.
set(long_tests
  DraTest.RealShapefilesComeBackFromADrawingFile 64
  BufferTest.IndexedPurgeOfPolygonsMatchesPlainLoops 59
  ShpTest.CountriesGiveEveryPolygonOfTheirGeoJson 58
  SaverTwoPrograms.StartsAtOneInstantGiveOneWindow 52
  ClipOracleTest.FinelyDrawnStarAgreesWithGeosAtScale 32
  StyleTest.LinesOutOfSightAreLeftOutAlike 19
  Depth2.AGridTooLargeForOneWriteIsNotSaved 15
  PreviewTest.VectorFilesAreCopiedToTheControlAsTheyGrow 13
  BufferTest.IndexedSearchesMatchPlainLoops 12
  GlobeFrame.SamplesExactlyLikeThePerPixelCallback 12
  SaverTwoPrograms.EndsOnCloseOrCommand199FromAnotherProgram 11)
list(LENGTH long_tests count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET long_tests ${i} name)
  list(GET long_tests ${j} seconds)
  set_tests_properties(${name} PROPERTIES COST ${seconds})
endforeach()
