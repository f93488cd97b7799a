library(testthat)
library(duzu2)

test_check("duzu2")
