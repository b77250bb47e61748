<?php fwrite(STDERR, "output: hello\n");
