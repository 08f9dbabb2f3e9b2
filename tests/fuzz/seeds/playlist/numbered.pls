[playlist]
NumberOfEntries=2
File1=http://127.0.0.1/a.mp3
Title1=One
Length1=60
File2=b.mp3
Length2=-1
Version=2
