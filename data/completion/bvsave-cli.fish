# fish completion for bvsave-cli; installed in
# /usr/share/fish/vendor_completions.d.

set -l commands info get list history av2bv login logout whoami
complete -c bvsave-cli -f
complete -c bvsave-cli -s h -l help -d 'Print the help and exit'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Print title, episode line and the offered qualities'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a get -d 'Download each item or every entry of a list'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'Print the entries of each list; saves nothing'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a history -d 'Print the items saved so far'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a av2bv -d 'Turn an AV number into a BV id'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a login -d 'Sign in by QR code'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a logout -d 'Remove the login from the system keyring'
complete -c bvsave-cli -n "not __fish_seen_subcommand_from $commands" -a whoami -d 'Print the name of the account logged in'

complete -c bvsave-cli -n "__fish_seen_subcommand_from info list history" -l json -d 'JSON, one object per line'

complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l quality -x -d 'A quality number or a text of its description'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l codec -x -a 'hevc avc' -d 'Video codec when a quality comes in both'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -s o -l output -x -a '(__fish_complete_directories)' -d 'Folder for the finished files'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l connections -x -a '1 2 3 4 5 6 7 8' -d 'Ranges in flight per stream'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l part -x -d 'Part N of a video of several parts'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l all-parts -d 'Every part of a video of several parts'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l all-episodes -d 'Every episode of the series'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l overwrite -d 'Replace an existing output file'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -s q -l quiet -d 'Print nothing but errors'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get" -l skip-saved -d 'Skip items the history holds in the same quality'

complete -c bvsave-cli -n "__fish_seen_subcommand_from get list history" -l limit -x -d 'At most N entries (items)'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get list" -l since -x -d 'Published on or after this day (YYYY-MM-DD)'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get list" -l until -x -d 'Published on or before this day (YYYY-MM-DD)'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get list" -l collection -d 'A video stands for its whole collection'
complete -c bvsave-cli -n "__fish_seen_subcommand_from get list" -l no-wait -d 'Stop at once when the site refuses'
