\name{traces}
\alias{traces}
\title{The trace declarations of an acquisition}
\description{
The traces an acquisition declares, one row each, as \command{duzu2 traces} lists them. Every
trace is read once to count its points.
}
\usage{
traces(acq)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
}
\value{
A data frame with one row per trace, in the acquisition's order:
\item{id}{the trace id to pass to \code{\link{trace}} (integer).}
\item{description, instrument}{as the acquisition declares them.}
\item{kind}{the trace kind: \code{"chromatogram"}, \code{"dad_chromatogram"},
  \code{"chromatogram_128"}, \code{"pressure"}, \code{"flow"}, \code{"solvent_composition"},
  \ldots}
\item{unit_symbol}{the physical unit of the values: \code{"mAU"}, \code{"counts"} (a mass
  spectrometer's trace), \code{"bar"}, \code{"µL/min"}, \code{"\%"}, or \code{""} for a trace
  without a unit.}
\item{offset_min}{the declaration's time offset in minutes (see \code{\link{trace}}).}
\item{points}{the number of values; \code{NA} for a trace whose data cannot be read.}
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-traces"), force = TRUE)
acq <- read_acquisition(dir)
decl <- traces(acq)
decl[, c("id", "description", "unit_symbol", "points")]
close(acq)
}
