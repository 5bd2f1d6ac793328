import os as system
x = system.sep
