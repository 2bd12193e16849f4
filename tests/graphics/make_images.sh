#!/bin/sh
# Makes the image corpus for the conversion tests with third-party tools, and each image's
# reference pixels as raw RGBA (ImageMagick for PNG) or PNM (djpeg for JPEG).
set -eu
out=$1
cd "$out"
IM=/usr/bin/convert
# An odd width on purpose: rows of 3-byte pixels are then not multiples of 4 bytes.
$IM -size 37x23 gradient:red-blue \( -size 37x23 pattern:checkerboard \) -compose multiply -composite -depth 8 base.ppm
$IM base.ppm -depth 8 -define png:color-type=2 rgb.png
$IM base.ppm -alpha set -channel A -fx 'i/w' +channel -depth 8 -define png:color-type=6 rgba.png
$IM base.ppm -colorspace Gray -depth 8 -define png:color-type=0 grey.png
$IM base.ppm -colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 grey4.png
$IM base.ppm -colors 12 -define png:color-type=3 palette.png
$IM base.ppm -colors 12 -alpha set \( -size 37x23 xc:white -fill black -draw 'rectangle 0,0 9,9' \) \
    -alpha off -compose copy_opacity -composite PNG8:palette_trns.png
$IM base.ppm -depth 16 PNG48:rgb16.png
$IM grey.png -depth 16 -define png:color-type=0 grey16.png
$IM base.ppm -depth 8 -interlace PNG -define png:color-type=2 interlaced.png
for f in rgb rgba grey grey4 palette palette_trns rgb16 grey16 interlaced; do
  $IM $f.png -depth 8 rgba:$f.rgba
done
$IM base.ppm -quality 90 baseline.jpg
$IM base.ppm -quality 90 -interlace JPEG progressive.jpg
$IM base.ppm -colorspace Gray -quality 90 greyscale.jpg
cjpeg -rgb -outfile rgbspace.jpg base.ppm
for f in baseline progressive greyscale; do
  djpeg -pnm -outfile $f.pnm $f.jpg
done
