me_bench(image_decode_bench graphics PNG::PNG JPEG::JPEG)
