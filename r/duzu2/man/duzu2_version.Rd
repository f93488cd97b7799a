\name{duzu2_version}
\alias{duzu2_version}
\title{The version of the DuzU2 C library}
\description{
The version of the DuzU2 C library the package is linked with.
}
\usage{
duzu2_version()
}
\value{
A string, \code{"0.1.0"}.
}
\examples{
duzu2_version()
}
