\name{method}
\alias{method}
\title{The method record of an acquisition}
\description{
The flow rate and the detector table of the method record in the acquisition's \file{.unt}
file, as \command{duzu2 info} shows them.
}
\usage{
method(acq)
}
\arguments{
  \item{acq}{an open acquisition from \code{\link{read_acquisition}}.}
}
\value{
A list of \code{flow_rate} and \code{flow_rate_unit} (\code{"mL/min"}, as the record holds
it) and \code{detectors}, a data frame with one row per entry of the detector table:
\code{entry} (0 to 7), \code{kind_code}, \code{kind} (\code{"LC1"}, \code{"LC2"},
\code{"MS"} or \code{"other"}), \code{name}, \code{instrument}, \code{wavelength_nm} (nm;
\code{NA} for a detector without one) and \code{trace_ids}, a list of the trace ids each entry
describes.
}
\section{Errors}{
A method record that cannot be read is a \code{duzu2_component_error}.
}
\examples{
dir <- write_demo(file.path(tempdir(), "demo-method"), force = TRUE)
acq <- read_acquisition(dir)
m <- method(acq)
m$flow_rate
m$detectors[, c("entry", "kind", "name", "wavelength_nm")]
close(acq)
}
